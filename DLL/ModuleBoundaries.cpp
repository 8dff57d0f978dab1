// A check compiled once with each lower module's include path (CMakeLists.txt): where a module
// could include a header of a module above it, or of the one beside it that it does not use,
// the build stops here. The headers' names are unique across the modules.
#if defined(CHECKED_MODULE_EXTRACTION) || defined(CHECKED_MODULE_RECORDS)
#if __has_include("Interpreter.h") || __has_include("LineScan.h")
#error "the extraction and the records must not see the interpreters"
#endif
#endif

#if defined(CHECKED_MODULE_EXTRACTION) && __has_include("RecordFormat.h")
#error "the extraction must not see the records"
#endif

#if defined(CHECKED_MODULE_RECORDS) && __has_include("Edges.h")
#error "the records must not see the extraction"
#endif

#if __has_include("State.h") || __has_include("Catalogue.h")
#error "only the boundary sees the library's state and catalogue"
#endif
