# Files: the file-kind catalogue with its templates, blank images, file creation,
# the file mover and the cut list.
list(APPEND PO_PARTS files)
