# The sign-in, the world records and the share, through the shell against the local service.
foreach(case first restart simulator share)
    add_test(NAME e2e.social.${case}
        COMMAND ${CMAKE_CURRENT_LIST_DIR}/social_e2e.sh $<TARGET_FILE:velmora>
                $<TARGET_FILE:velmora-service> ${case})
    set_tests_properties(e2e.social.${case} PROPERTIES TIMEOUT 300 LABELS e2e)
endforeach()
