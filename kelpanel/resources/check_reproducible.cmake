# Runs the generator a second time into a scratch folder and compares every
# output with what the build generated: the artwork must not depend on the
# time or the run. Variables: PY, GEN, REF (the build's art folder), TMP.
file(REMOVE_RECURSE ${TMP})
execute_process(COMMAND ${PY} ${GEN} --out ${TMP} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "generator failed: ${rc}")
endif()
foreach(f display.ttf kelres_data.cpp pictures.txt)
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${REF}/${f} ${TMP}/${f} RESULT_VARIABLE diff)
  if(NOT diff EQUAL 0)
    message(FATAL_ERROR "${f} differs between two runs (or the build is older than the sources)")
  endif()
endforeach()
file(REMOVE_RECURSE ${TMP})
