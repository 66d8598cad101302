# Finder requests: the record and its queue, the channel between the program and
# the extension, the extension check, and the tool's error sentences.
list(APPEND PO_PARTS requests)

list(APPEND CORE_SOURCES
  Core/FinderRequest.cpp
  Core/RequestQueue.cpp
  Core/DarwinListener.cpp
  Core/LocalDarwinNotifier.cpp
  Core/RequestChannel.cpp
  Core/ExtensionCheck.cpp)
list(APPEND CORE_TESTS
  Tests/FinderRequestTests.cpp
  Tests/RequestQueueTests.cpp
  Tests/RequestChannelTests.cpp
  Tests/ExtensionCheckTests.cpp)

# The second process of the queue tests: submits requests while the test drains.
foreach(variant "" "_san")
  add_executable(request-submitter${variant} Tests/RequestSubmitter.cpp)
  target_link_libraries(request-submitter${variant} PRIVATE NewFileToolCore${variant})
  cmake_language(DEFER CALL add_dependencies NewFileToolCoreTests${variant} request-submitter${variant})
endforeach()
