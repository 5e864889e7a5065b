# Checks of the generated artwork and the contact sheet for reviews.
# Included at the end of kelpanel/CMakeLists.txt; KEL_ART_OUT is the folder
# that generate.py writes.
add_custom_target(kelpanel_art DEPENDS ${KEL_ART_OUT}/kelres_data.cpp)

find_program(KEL_FONT_PYTHON NAMES python3 PATHS /usr/bin NO_DEFAULT_PATH)
if(KEL_FONT_PYTHON)
  add_test(NAME kelpanel_font_tables
           COMMAND ${KEL_FONT_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/resources/check_font.py ${KEL_ART_OUT}/display.ttf)
  # The tables are read from what the last build generated.
  set_tests_properties(kelpanel_font_tables PROPERTIES REQUIRED_FILES ${KEL_ART_OUT}/display.ttf)

  add_test(NAME kelpanel_art_reproducible
           COMMAND ${CMAKE_COMMAND} -DPY=${KEL_FONT_PYTHON} -DGEN=${CMAKE_CURRENT_SOURCE_DIR}/resources/generate.py
                   -DREF=${KEL_ART_OUT} -DTMP=${CMAKE_CURRENT_BINARY_DIR}/art-repro
                   -P ${CMAKE_CURRENT_SOURCE_DIR}/resources/check_reproducible.cmake)
  set_tests_properties(kelpanel_art_reproducible PROPERTIES REQUIRED_FILES ${KEL_ART_OUT}/display.ttf)

  # cmake --build <dir> --target contact_sheet  ->  <dir>/kelpanel/contact_sheet.png
  add_custom_target(contact_sheet
    COMMAND ${KEL_FONT_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/resources/contact_sheet.py
            --art ${KEL_ART_OUT} --out ${CMAKE_CURRENT_BINARY_DIR}/contact_sheet.png
    DEPENDS kelpanel_art ${CMAKE_CURRENT_SOURCE_DIR}/resources/contact_sheet.py
    COMMENT "Drawing the contact sheet: ${CMAKE_CURRENT_BINARY_DIR}/contact_sheet.png"
    VERBATIM)
endif()
