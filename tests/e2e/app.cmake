# A rising record reaches both leaderboards with the right values, through the shell against
# the local service.
add_test(NAME e2e.app.risingRecord
    COMMAND ${CMAKE_CURRENT_LIST_DIR}/records_e2e.sh $<TARGET_FILE:velmora>
            $<TARGET_FILE:velmora-service>)
set_tests_properties(e2e.app.risingRecord PROPERTIES TIMEOUT 300 LABELS e2e)
