: > empty.txt.bz2
