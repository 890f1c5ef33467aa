# cmake -DSOURCE_DIR=<repo> -DBUILD_DIR=<build> -DRUN_CLANG_TIDY=<program> -P Tidy.cmake
# Runs the checks of .clang-tidy over the layers without Qt (the domain, the store, the
# core). Their files parse in seconds; a file under Qt's headers takes
# several times as long, which two cores cannot spare on every run.
include(ProcessorCount)
ProcessorCount(jobs)
if(jobs EQUAL 0)
    set(jobs 2)
endif()
execute_process(COMMAND ${RUN_CLANG_TIDY} -quiet -j ${jobs} -p ${BUILD_DIR} "${SOURCE_DIR}/src/(domain|store|core)/"
                RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "clang-tidy found faults (see above)")
endif()
