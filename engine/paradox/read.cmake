target_sources(engine PRIVATE
    paradox/codec.cpp
    paradox/field_decode.cpp
    paradox/field_encode.cpp
    paradox/format.cpp
    paradox/reader.cpp
    paradox/scan_memo.cpp
)
