target_sources(engine PRIVATE
    paradox/appender.cpp
    paradox/chain_check.cpp
    paradox/create.cpp
    paradox/file_system.cpp
    paradox/write_io.cpp
    paradox/write_journal.cpp
)
