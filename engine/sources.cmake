target_sources(engine PRIVATE
    column.cpp
)
