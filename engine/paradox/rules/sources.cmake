target_sources(engine PRIVATE
    paradox/rules/references.cpp
    paradox/rules/validity.cpp
)
