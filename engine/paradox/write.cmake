target_sources(engine PRIVATE
    paradox/append_checks.cpp
    paradox/appender.cpp
    paradox/keyed_append.cpp
    paradox/unkeyed_append.cpp
    paradox/chain_check.cpp
    paradox/create.cpp
    paradox/file_system.cpp
    paradox/write_io.cpp
    paradox/write_journal.cpp
)
