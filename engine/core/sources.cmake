target_sources(engine PRIVATE
    core/aliases.cpp
    core/column.cpp
    core/connection.cpp
    core/dataset.cpp
    core/driver.cpp
    core/error.cpp
    core/ini_file.cpp
    core/sql_parameters.cpp
    core/sql_parameters.h
    core/stop.cpp
)
