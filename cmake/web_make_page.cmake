# Puts the page together: the template with the worker's script (the wasm
# in hexadecimal, the program's script, the worker's own code) and the
# page's scripts in place.
#   cmake -DTEMPLATE=... -DPROGRAM=kelvram.js -DWASM=kelvram.wasm -DWORKER="worker_messages.js;...;worker.js"
#         -DSCRIPTS="a.js;b.js" -DLIBRARY=node_modules/fflate -DVERSION=1.0 -DOUTPUT=kelvram.html
#         -P web_make_page.cmake
# LIBRARY is an npm package's folder: its UMD build goes in with its
# name, version and licence before it, as its licence asks.
cmake_minimum_required(VERSION 3.25)

# Script text inside the page ends at the first "</script" and changes
# how it is read after a "<!--": neither may be in it.
function(read_script file variable)
  file(READ "${file}" text)
  string(TOLOWER "${text}" lower)
  foreach(breaker "</script" "<!--")
    string(FIND "${lower}" "${breaker}" at)
    if(NOT at EQUAL -1)
      message(FATAL_ERROR "${file} holds ${breaker}, which would end its script in the page")
    endif()
  endforeach()
  set(${variable} "${text}" PARENT_SCOPE)
endfunction()

read_script("${PROGRAM}" program)
set(worker "")
foreach(script IN LISTS WORKER)
  read_script("${script}" text)
  string(APPEND worker "${text}")
endforeach()
file(READ "${WASM}" wasm HEX)
set(scripts "")
foreach(script IN LISTS SCRIPTS)
  read_script("${script}" text)
  string(APPEND scripts "${text}")
endforeach()

file(READ "${LIBRARY}/package.json" library_package)
string(JSON library_name GET "${library_package}" name)
string(JSON library_version GET "${library_package}" version)
file(READ "${LIBRARY}/LICENSE" library_licence)
string(FIND "${library_licence}" "*/" at)
if(NOT at EQUAL -1)
  message(FATAL_ERROR "${LIBRARY}/LICENSE holds */, which would end its comment in the page")
endif()
read_script("${LIBRARY}/umd/index.js" library)
set(library "/*! ${library_name} ${library_version}, bundled into this page:\n${library_licence}*/\n${library}")

file(READ "${TEMPLATE}" page)
string(REPLACE "@KELVRAM_VERSION@" "${VERSION}" page "${page}")
string(REPLACE "@KELVRAM_WORKER@" "const kelvramWasmHex = '${wasm}';\n${program}\n${worker}" page "${page}")
string(REPLACE "@KELVRAM_PAGE_LIBRARIES@" "${library}" page "${page}")
string(REPLACE "@KELVRAM_PAGE_SCRIPTS@" "${scripts}" page "${page}")
file(WRITE "${OUTPUT}" "${page}")
