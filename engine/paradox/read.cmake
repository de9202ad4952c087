target_sources(engine PRIVATE
    paradox/field_decode.cpp
    paradox/field_encode.cpp
    paradox/format.cpp
    paradox/reader.cpp
    paradox/scan_memo.cpp
    paradox/text_codec.cpp
)
