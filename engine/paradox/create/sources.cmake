target_sources(engine PRIVATE
    paradox/create/create.cpp
    paradox/create/keyed_create.cpp
    paradox/create/validity_create.cpp
)
