# The one time stamp of everything built from these sources: the
# packages' members, the manual's and the changelog's dates.
# SOURCE_DATE_EPOCH when it is set; else the commit's time; else, in a tree
# without git history (an exported archive), the newest of the files the
# program and its packages are made from.
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  set(KELVRAM_SOURCE_DATE_EPOCH $ENV{SOURCE_DATE_EPOCH})
else()
  # Only a history of these sources: a tree exported into another
  # repository's folder must not take that repository's commit.
  execute_process(COMMAND git -C "${CMAKE_SOURCE_DIR}" rev-parse --show-toplevel
                  OUTPUT_VARIABLE top_level OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE not_git)
  if(NOT not_git)
    file(REAL_PATH "${top_level}" top_level)
    file(REAL_PATH "${CMAKE_SOURCE_DIR}" source_folder)
    if(top_level STREQUAL source_folder)
      execute_process(COMMAND git -C "${CMAKE_SOURCE_DIR}" log -1 --format=%ct
                      OUTPUT_VARIABLE KELVRAM_SOURCE_DATE_EPOCH OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    endif()
  endif()
  if(NOT KELVRAM_SOURCE_DATE_EPOCH)
    file(GLOB_RECURSE made_from LIST_DIRECTORIES false
         ${CMAKE_SOURCE_DIR}/CMakeLists.txt ${CMAKE_SOURCE_DIR}/README.md ${CMAKE_SOURCE_DIR}/LICENSE
         ${CMAKE_SOURCE_DIR}/src/* ${CMAKE_SOURCE_DIR}/cmake/* ${CMAKE_SOURCE_DIR}/man/* ${CMAKE_SOURCE_DIR}/packaging/*)
    set(KELVRAM_SOURCE_DATE_EPOCH 0)
    foreach(file IN LISTS made_from)
      file(TIMESTAMP "${file}" changed "%s" UTC)
      if(changed GREATER KELVRAM_SOURCE_DATE_EPOCH)
        set(KELVRAM_SOURCE_DATE_EPOCH ${changed})
      endif()
    endforeach()
  elseif(EXISTS "${CMAKE_SOURCE_DIR}/.git/logs/HEAD")
    # A new commit or checkout configures again, so the dates follow it.
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/.git/logs/HEAD")
  endif()
endif()

# The dates in English whatever the locale: string(TIMESTAMP) reads
# SOURCE_DATE_EPOCH, and the names come from here, not from strftime.
set(caller_epoch "$ENV{SOURCE_DATE_EPOCH}")
set(ENV{SOURCE_DATE_EPOCH} ${KELVRAM_SOURCE_DATE_EPOCH})
string(TIMESTAMP month_number "%m" UTC)
string(TIMESTAMP weekday_number "%w" UTC)
string(TIMESTAMP day "%d" UTC)
string(TIMESTAMP year "%Y" UTC)
string(TIMESTAMP time_of_day "%H:%M:%S" UTC)
if(caller_epoch STREQUAL "")
  unset(ENV{SOURCE_DATE_EPOCH})
endif()
set(month_names January February March April May June July August September October November December)
set(weekday_names Sun Mon Tue Wed Thu Fri Sat)
math(EXPR month_index "${month_number} - 1")
list(GET month_names ${month_index} month)
list(GET weekday_names ${weekday_number} weekday)
string(SUBSTRING ${month} 0 3 short_month)
# The manual's date ("December 2026") and the changelog's (RFC 2822).
set(KELVRAM_MANUAL_DATE "${month} ${year}")
set(KELVRAM_CHANGELOG_DATE "${weekday}, ${day} ${short_month} ${year} ${time_of_day} +0000")
