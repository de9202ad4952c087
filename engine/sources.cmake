target_sources(engine PRIVATE
    aliases.cpp
    column.cpp
    connection.cpp
    dataset.cpp
    driver.cpp
    drivers/paradox_sql.cpp
    drivers/record_sorter.cpp
    drivers/standard_driver.cpp
)
