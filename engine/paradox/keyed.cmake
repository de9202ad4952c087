target_sources(engine PRIVATE
    paradox/lock_files.cpp
    paradox/primary_index.cpp
    paradox/validity.cpp
)
