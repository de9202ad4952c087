target_sources(engine PRIVATE
    paradox/codec.cpp
    paradox/format.cpp
    paradox/reader.cpp
    paradox/scan_memo.cpp
    paradox/text_codec.cpp
)
