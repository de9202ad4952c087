target_sources(engine PRIVATE
    paradox/collation.cpp
    paradox/index_check.cpp
    paradox/keyed_create.cpp
    paradox/keyed_insert.cpp
    paradox/lock_files.cpp
    paradox/primary_index.cpp
    paradox/references.cpp
    paradox/secondary_index.cpp
    paradox/validity.cpp
    paradox/validity_create.cpp
)
