# The sources of imaging/, by what they read and write: the product's library, the native
# sanitizer tests and the fuzzers all take them from here.
set(IMAGING_DIR ${CMAKE_CURRENT_LIST_DIR})
# BMP files and the packed DIBs inside them.
set(IMAGING_BMP_SOURCES ${IMAGING_DIR}/bmp_file.cpp ${IMAGING_DIR}/bmp_reader.cpp ${IMAGING_DIR}/dib_strips.cpp)
# Outside data of the TWAIN source: the camera driver's raw still file, the companion's table.
set(IMAGING_SOURCE_DATA_SOURCES ${IMAGING_DIR}/raw_still.cpp ${IMAGING_DIR}/companion_table.cpp)
# Still frames of OrvantaCam: the frame's BMP file and JPEG files through libjpeg.
set(IMAGING_STILL_SOURCES ${IMAGING_DIR}/frame_bmp.cpp ${IMAGING_DIR}/jpeg_file.cpp)
# The capability containers a TWAIN host hands over, read as plain bytes.
set(IMAGING_CONTAINER_SOURCES ${IMAGING_DIR}/twain_container.cpp)
# Camera frames of every format into 24-bit BGR: YUV through libyuv, MJPG through libjpeg.
set(IMAGING_CONVERT_SOURCES ${IMAGING_DIR}/frame_convert.cpp ${IMAGING_DIR}/mjpg_frame.cpp)
# Thumbnails of the TWAIN source's picture files.
set(IMAGING_THUMBNAIL_SOURCES ${IMAGING_DIR}/thumbnail.cpp)
