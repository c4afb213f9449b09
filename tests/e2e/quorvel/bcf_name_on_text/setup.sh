# VCF text under a .bcf name: read as the text it is.
mv a.vcf a.bcf
