find_package(SQLite3 REQUIRED)
target_link_libraries(engine PRIVATE SQLite::SQLite3)
target_sources(engine PRIVATE
    paradox/sql/module.cpp
    paradox/sql/record_sorter.cpp
    paradox/sql/scan.cpp
    paradox/sql/standard_driver.cpp
    paradox/sql/statement.cpp
    paradox/sql/values.cpp
)
