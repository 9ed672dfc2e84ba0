platform/system/arvena_system_autogen/timestamp: \
  /work/main/platform/system/CMakeLists.txt \
  /work/main/platform/system/dialogservice.cpp \
  /work/main/platform/system/dialogservice.h \
  /usr/bin/cmake
