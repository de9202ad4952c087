target_sources(engine PRIVATE
    aliases.cpp
    column.cpp
    connection.cpp
    dataset.cpp
    driver.cpp
    error.cpp
    stop.cpp
)
