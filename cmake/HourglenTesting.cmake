# One registration helper per kind of test, so adding a test is one line.
find_package(GTest REQUIRED)
include(GoogleTest)

# hourglen_add_gtest(<Name> LIBS <targets...> [SOURCES <extra sources...>] [TIMEOUT <seconds>])
# builds <Name>.cpp (and any extra sources) into one test executable.
function(hourglen_add_gtest name)
    cmake_parse_arguments(ARG "" "TIMEOUT" "LIBS;SOURCES" ${ARGN})
    add_executable(${name} ${name}.cpp ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} hourglen::testing hourglen::warnings GTest::gtest GTest::gmock GTest::gtest_main)
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
    if(ARG_TIMEOUT)
        gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT ${ARG_TIMEOUT})
    else()
        gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60)
    endif()
endfunction()

# hourglen_add_qtest(<Name> LIBS <targets...> [SOURCES <extra sources...>])
# builds <Name>.cpp, a Qt Test class, and runs it offscreen.
function(hourglen_add_qtest name)
    cmake_parse_arguments(ARG "" "" "LIBS;SOURCES" ${ARGN})
    add_executable(${name} ${name}.cpp ${ARG_SOURCES})
    set_target_properties(${name} PROPERTIES AUTOMOC ON)
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} hourglen::testing hourglen::warnings Qt6::Test)
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen;ASAN_OPTIONS=detect_leaks=0")
endfunction()
