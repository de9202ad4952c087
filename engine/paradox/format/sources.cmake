# No file is opened here: these turn bytes into values and back.
target_sources(engine PRIVATE
    paradox/format/collation.cpp
    paradox/format/field_decode.cpp
    paradox/format/field_encode.cpp
    paradox/format/header.cpp
    paradox/format/text_codec.cpp
)
# Code pages through iconv; Windows converts them itself (text_codec.cpp).
if(NOT WIN32)
    find_package(Iconv REQUIRED)
    target_link_libraries(engine PRIVATE Iconv::Iconv)
endif()
