target_sources(engine PRIVATE
    paradox/read/chain_ends.cpp
    paradox/read/dead_append.cpp
    paradox/read/reader.cpp
)
