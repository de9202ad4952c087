target_sources(engine PRIVATE
    ini_file.cpp
    ini_file.h
)
