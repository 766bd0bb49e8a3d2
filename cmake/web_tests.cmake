# The tests of the browser build, under Node: the units against the test
# double and the web host's key decoder, and the page's own scripts.
find_program(KELVRAM_NODE node REQUIRED)
