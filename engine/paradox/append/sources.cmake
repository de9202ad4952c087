target_sources(engine PRIVATE
    paradox/append/append_checks.cpp
    paradox/append/appender.cpp
    paradox/append/chain_check.cpp
    paradox/append/journal.cpp
    paradox/append/keyed_append.cpp
    paradox/append/lock_files.cpp
    paradox/append/unkeyed_append.cpp
)
