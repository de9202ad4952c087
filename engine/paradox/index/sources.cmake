target_sources(engine PRIVATE
    paradox/index/index_check.cpp
    paradox/index/keyed_insert.cpp
    paradox/index/primary_index.cpp
    paradox/index/secondary_index.cpp
)
