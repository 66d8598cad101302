# Finder requests: the record and its queue, the channel between the program and
# the extension, the extension check, and the tool's error sentences.
list(APPEND PO_PARTS requests)
