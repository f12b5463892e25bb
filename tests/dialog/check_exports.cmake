# Lists what libtarsivel.so exports and fails unless it is exactly the six C
# entry points and the meta-object of PageContainer, the installed QObject
# class, besides the type information and virtual tables of the library's own
# shared classes.
execute_process(COMMAND nm -D --defined-only ${LIBRARY}
                OUTPUT_VARIABLE symbols RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "nm failed on ${LIBRARY}")
endif()
string(REPLACE "\n" ";" lines "${symbols}")
set(functions)
set(others)
foreach(line IN LISTS lines)
  if(line MATCHES "^[0-9a-fA-F]+ [TtWi] (.+)$")
    list(APPEND functions ${CMAKE_MATCH_1})
  elseif(line MATCHES "^[0-9a-fA-F]+ [A-Za-z] (.+)$")
    set(symbol ${CMAKE_MATCH_1})
    if(NOT symbol MATCHES "^_ZT[ISV]N2vq")
      list(APPEND others ${symbol})
    endif()
  endif()
endforeach()
list(SORT functions)
message(STATUS "exported functions: ${functions}")
set(pageContainer _ZN2vq8variable6dialog13PageContainer)
set(expected DestroyTarsivel SetZTRTModule SetZTRTModuleHook SetZTRTTLSIndex SetZTRTTLSIndexHook ShowTarsivel
    ${pageContainer}11qt_metacallEN11QMetaObject4CallEiPPv ${pageContainer}11qt_metacastEPKc
    _ZNK2vq8variable6dialog13PageContainer10metaObjectEv)
list(SORT expected)
if(NOT functions STREQUAL expected)
  message(FATAL_ERROR "expected exactly ${expected}, found ${functions}")
endif()
message(STATUS "exported data besides type information: ${others}")
if(NOT others STREQUAL "${pageContainer}16staticMetaObjectE")
  message(FATAL_ERROR "expected only ${pageContainer}16staticMetaObjectE, found ${others}")
endif()
