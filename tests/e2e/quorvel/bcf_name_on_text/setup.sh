# VCF text under a .bcf name.
mv a.vcf a.bcf
