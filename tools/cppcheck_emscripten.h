// What cppcheck needs to read the web host: its JavaScript imports as the
// declarations they give C++. cppcheck does not read Emscripten's headers.
#define EM_JS(type, name, parameters, ...) type name parameters;
#define EM_ASYNC_JS(type, name, parameters, ...) type name parameters;
