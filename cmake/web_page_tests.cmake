# The tests of kelvram.html in Chromium, Firefox and WebKit, driven from Node
# (tests/web/); they join the web preset's tests here.
