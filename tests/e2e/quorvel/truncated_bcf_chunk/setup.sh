# Cut inside its only data block.
head -c 300 a.bcf > cut.bcf && mv cut.bcf a.bcf
