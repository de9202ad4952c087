target_sources(engine PRIVATE
    paradox/files/file_system.cpp
    paradox/files/lock_wait.cpp
    paradox/files/locks.cpp
    paradox/files/positioned_io.cpp
)
# The operating system's side, behind platform.h: positioned I/O, locks, directory listings and
# stamps.
if(WIN32)
    target_sources(engine PRIVATE paradox/files/file_io_windows.cpp)
else()
    target_sources(engine PRIVATE paradox/files/file_io_posix.cpp)
endif()
