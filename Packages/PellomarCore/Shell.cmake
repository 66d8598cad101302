# The main menu, the Linux permission probes and the single-instance channel.
list(APPEND PO_PARTS shell)
