target_sources(engine PRIVATE
    paradox/primary_index.cpp
    paradox/validity.cpp
)
