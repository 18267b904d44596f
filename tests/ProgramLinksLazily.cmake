# The program must not name among the libraries it needs at start those it loads on first use
# (the workbook library, and libqpdf through the PDF module): a start would load and relocate them again.
#   cmake -DPROGRAM=<program> -DOBJDUMP=<objdump> -P ProgramLinksLazily.cmake
execute_process(COMMAND ${OBJDUMP} -p ${PROGRAM} OUTPUT_VARIABLE headers COMMAND_ERROR_IS_FATAL ANY)
if(NOT headers MATCHES "NEEDED")
  message(FATAL_ERROR "no needed libraries read from ${PROGRAM}")
endif()
foreach(library libxlsxwriter libqpdf)
  if(headers MATCHES "NEEDED +${library}[.]")
    message(FATAL_ERROR "${PROGRAM} links ${library}, which it should load when first used")
  endif()
endforeach()
