# The tray icon with its drops, the menu-bar panel and the home view.
list(APPEND PO_PARTS statusitem)
