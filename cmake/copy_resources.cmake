# Copies the files that belong next to the program into the build folder; missing ones are skipped.
foreach(name HAND-M.CUR drag.ico)
  if(EXISTS "${SRC}/${name}")
    file(COPY "${SRC}/${name}" DESTINATION "${DST}")
  endif()
endforeach()
if(IS_DIRECTORY "${SRC}/Samples")
  file(COPY "${SRC}/Samples" DESTINATION "${DST}")
endif()
