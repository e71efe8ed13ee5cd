# The Windows services themselves, under Wine.
