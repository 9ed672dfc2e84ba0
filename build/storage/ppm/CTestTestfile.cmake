# CMake generated Testfile for 
# Source directory: /work/main/storage/ppm
# Build directory: /work/main/build/storage/ppm
# 
# This file includes the relevant testing commands required for 
# testing this directory and lists subdirectories to be tested as well.
