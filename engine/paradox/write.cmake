target_sources(engine PRIVATE
    paradox/append_checks.cpp
    paradox/appender.cpp
    paradox/keyed_append.cpp
    paradox/unkeyed_append.cpp
    paradox/chain_check.cpp
    paradox/create.cpp
    paradox/file_system.cpp
    paradox/lock_wait.cpp
    paradox/write_journal.cpp
)
# The operating system's side: positioned I/O, locks, directory listings and stamps.
if(WIN32)
    target_sources(engine PRIVATE paradox/write_io_windows.cpp)
else()
    target_sources(engine PRIVATE paradox/write_io.cpp)
endif()
