# The metainfo names the project's version among its releases, so a version
# bump that forgets it shows here.
#   cmake -DMETAINFO=<file> -DVERSION=<x.y.z> -P check_release.cmake

file(READ "${METAINFO}" metainfo)
if(NOT metainfo MATCHES "<release version=\"${VERSION}\" date=\"[0-9]+-[0-9]+-[0-9]+\"")
  message(FATAL_ERROR "${METAINFO} has no release ${VERSION} with a date")
endif()
