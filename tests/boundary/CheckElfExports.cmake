# Checks that an ELF shared library defines exactly the expected names in its dynamic symbol
# table, as the Windows DLL's export table is checked (tests/windows): no other function and
# no data of its own can be linked against.
#   cmake -DNM=... -DBINARY=... -DEXPECTED="name;name;..." -P CheckElfExports.cmake
include(${CMAKE_CURRENT_LIST_DIR}/../ExportChecks.cmake)
elf_defined_symbols(${NM} ${BINARY} entries)
set(exported "")
foreach(entry IN LISTS entries)
    string(REGEX REPLACE "^. " "" name "${entry}")
    list(APPEND exported "${name}")
endforeach()
expect_exactly_these_names(${BINARY} "${exported}" "${EXPECTED}")
