# Makes the installable site from the page: index.html (the page, with the
# manifest linked and the site's script added), the manifest, the icons, and
# the service worker, which caches every other file of the folder.
#   cmake -DPAGE=kelvram.html -DSITE_SOURCES=src/platform/web/site -DVERSION=1.0 -DOUTPUT=site -P web_make_site.cmake
cmake_minimum_required(VERSION 3.25)

foreach(setting PAGE SITE_SOURCES VERSION OUTPUT)
  if(NOT DEFINED ${setting})
    message(FATAL_ERROR "web_make_site.cmake needs -D${setting}=...")
  endif()
endforeach()

# The page's own markers, each once: the additions go before them.
function(insert_before text marker addition variable)
  string(FIND "${text}" "${marker}" first)
  string(FIND "${text}" "${marker}" last REVERSE)
  if(first EQUAL -1 OR NOT first EQUAL last)
    message(FATAL_ERROR "${PAGE} must hold ${marker} once")
  endif()
  string(SUBSTRING "${text}" 0 ${first} before)
  string(SUBSTRING "${text}" ${first} -1 after)
  set(${variable} "${before}${addition}${after}" PARENT_SCOPE)
endfunction()

file(READ "${SITE_SOURCES}/site_page.js" site_script)
string(TOLOWER "${site_script}" lower)
string(FIND "${lower}" "</script" breaker)
if(NOT breaker EQUAL -1)
  message(FATAL_ERROR "site_page.js holds </script, which would end its script in the page")
endif()

file(REMOVE_RECURSE "${OUTPUT}")
file(MAKE_DIRECTORY "${OUTPUT}")

file(READ "${PAGE}" page)
insert_before("${page}" "</head>" [[
<link rel="manifest" href="manifest.webmanifest">
<meta name="theme-color" content="#2b6cb0">
<link rel="apple-touch-icon" href="icon-192.png">
]] page)
insert_before("${page}" "</body>" "<script>${site_script}</script>\n" page)
file(WRITE "${OUTPUT}/index.html" "${page}")
foreach(file manifest.webmanifest icon-192.png icon-512.png icon-maskable-512.png)
  file(COPY_FILE "${SITE_SOURCES}/${file}" "${OUTPUT}/${file}")
endforeach()

# Every file of the site, and the folder itself, which is the start page.
file(GLOB site_files RELATIVE "${OUTPUT}" "${OUTPUT}/*")
list(SORT site_files)
set(precached "'./'")
foreach(file IN LISTS site_files)
  string(APPEND precached ", '${file}'")
endforeach()
# The build's name: the version and the start of a SHA-256 of the other
# files' own SHA-256 sums, with the worker's template, in sha256sum's lines.
# Any change to any of them changes the worker's script, which is what the
# browser compares to see a new build.
set(listed "")
foreach(file IN LISTS site_files)
  file(SHA256 "${OUTPUT}/${file}" digest)
  string(APPEND listed "${digest}  ${file}\n")
endforeach()
file(SHA256 "${SITE_SOURCES}/site_worker.js.in" digest)
string(APPEND listed "${digest}  site_worker.js.in\n")
string(SHA256 build "${listed}")
string(SUBSTRING "${build}" 0 16 build)
file(READ "${SITE_SOURCES}/site_worker.js.in" worker)
string(REPLACE "@KELVRAM_BUILD@" "${VERSION}-${build}" worker "${worker}")
string(REPLACE "@KELVRAM_SITE_FILES@" "[${precached}]" worker "${worker}")
file(WRITE "${OUTPUT}/site_worker.js" "${worker}")
